// The names the registration and the reader must agree on: the data format
// under which the host hands documents to the reader, and the one kind of
// receptor the reader fills.
#pragma once

#include "host/KroIdentifiers.h"

inline constexpr const char* kPS30FormatName = "kKroCfFormat_PS30";
inline constexpr const KroGuid& kUnderstoodReceptor = IID_IKroPixelReceptor;
