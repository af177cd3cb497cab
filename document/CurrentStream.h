// The stream of the reader operation in progress, shared by the whole module.
// Reader operations set it, and close, release and clear it before they return;
// the parse and decode steps read the document through it. Null between operations.
#pragma once

#include "host/KroInterfaces.h"

extern IKroStream* currentStream;
