/*
 * Gives the module-wide count its one definition, starting at zero.
 */
#include "frame/InstanceCount.h"

std::int32_t instanceCount = 0;
