#include "probe/ProbeMain.h"

int main(int argc, char *argv[])
{
    return probe::runProbe(argc, argv);
}
