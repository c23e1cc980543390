#include "resources_init.h"

#include <QtCore/qglobal.h>

// Resources compiled into a static library are registered by hand before first use.
static void initQuorvexQrc()
{
    Q_INIT_RESOURCE(quorvex);
}

void initQuorvexResources()
{
    initQuorvexQrc();
}
