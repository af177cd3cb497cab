#include "objects/InstanceCount.h"

std::atomic<std::int32_t> instanceCount{0};
