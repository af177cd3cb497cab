// Ends an operation's use of currentStream on every path out of it: a stream
// placed there is closed (also one whose Open failed), released, and the
// pointer cleared, so no stream outlives the operation.
#pragma once

#include "document/CurrentStream.h"

class CurrentStreamScope {
public:
    CurrentStreamScope() = default;
    ~CurrentStreamScope() {
        if (IKroStream* const stream = currentStream) {
            stream->Close();
            stream->Release();
            currentStream = nullptr;
        }
    }
    CurrentStreamScope(const CurrentStreamScope&) = delete;
    CurrentStreamScope& operator=(const CurrentStreamScope&) = delete;
};
