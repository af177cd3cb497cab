#include "document/CurrentStream.h"

// Null while no reader operation is in progress.
IKroStream* currentStream = nullptr;
