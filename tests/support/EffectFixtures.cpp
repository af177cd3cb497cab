#include "tests/support/EffectFixtures.h"

#include "tests/support/DescriptorWriter.h"

namespace psdtest {

std::vector<NamedDocument> StyleBlockFixtures() {
    std::vector<NamedDocument> blocks;
    DescriptorWriter solid("null");
    solid.Object("Clr ", "RGBC", [](DescriptorWriter& c) {
        c.Double("Rd  ", 255);
        c.Double("Grn ", 64);
        c.Double("Bl  ", 0);
    });
    blocks.push_back({"solid_colour", solid.Versioned()});
    return blocks;
}

}  // namespace psdtest
