// Counts shared by the objects of one host, so that a test can assert that
// every object it (or the module) obtained was given back.
#pragma once

#include <cstdint>
#include <memory>

namespace hostkit {

struct LiveCount {
    std::int64_t live = 0;
    std::int64_t made = 0;

    void Born() {
        ++live;
        ++made;
    }
    void Died() { --live; }
};

struct Accounting {
    LiveCount propertyLists;
    LiveCount propertyListFactories;
    LiveCount registries;
    LiveCount dataObjects;
    LiveCount streams;
    LiveCount streamSources;
    LiveCount formatRegistries;

    std::int64_t openStreams = 0;
    std::int64_t streamReads = 0;
    std::int64_t streamBytesRead = 0;
    std::int64_t readsWhileClosed = 0;  // Read before Open (served, but counted)
    std::int64_t misuse = 0;            // over-release and other wrong calls on counted objects

    static std::shared_ptr<Accounting> Make() { return std::make_shared<Accounting>(); }
};

}  // namespace hostkit
