#pragma once

void initQuorvexResources();
