/*
 * Builds the bytes of one fixed layer style. A root descriptor takes two plain fields and then
 * four nested objects, each filled by a callback while it is being written. The two shadows share
 * one writer, and all four objects take their black from one helper. The serialized descriptor is
 * then appended to a four-byte version prefix.
 */
#include "bench/TypicalStyle.h"

#include "tests/support/DescriptorWriter.h"

namespace bench {
namespace {

using psdtest::DescriptorWriter;

// Adds the colour to the object holder stands for, so it has to be called from inside that
// object's callback.
void WriteBlack(DescriptorWriter& holder) {
    holder.Object("Clr ", "RGBC", [](DescriptorWriter& c) {
        c.Double("Rd  ", 0);
        c.Double("Grn ", 0);
        c.Double("Bl  ", 0);
    });
}

// Only size differs between the two callers: 10 for DrSh, 5 for IrSh.
void WriteShadow(DescriptorWriter& s, double size) {
    s.Bool("enab", true);
    s.Enum("Md  ", "BlnM", "Mltp");
    WriteBlack(s);
    s.UnitFloat("Opct", "#Prc", 75);
    s.Bool("uglg", false);
    s.UnitFloat("lagl", "#Ang", 120);
    s.UnitFloat("Dstn", "#Pxl", 5);
    s.UnitFloat("Ckmt", "#Prc", 0);
    s.UnitFloat("blur", "#Pxl", size);
}

}  // namespace

std::vector<std::uint8_t> TypicalStyleBlock() {
    DescriptorWriter root("null");
    root.UnitFloat("Scl ", "#Prc", 100);
    root.Bool("masterFXSwitch", true);
    root.Object("DrSh", "DrSh", [](DescriptorWriter& s) { WriteShadow(s, 10); });
    root.Object("IrSh", "IrSh", [](DescriptorWriter& s) { WriteShadow(s, 5); });
    root.Object("SoFi", "SoFi", [](DescriptorWriter& s) {
        s.Bool("enab", true);
        s.Enum("Md  ", "BlnM", "Nrml");
        s.UnitFloat("Opct", "#Prc", 50);
        WriteBlack(s);
    });
    root.Object("FrFX", "FrFX", [](DescriptorWriter& s) {
        s.Bool("enab", true);
        s.Enum("Styl", "FStl", "OutF");
        s.Enum("PntT", "FrFl", "SClr");
        s.Enum("Md  ", "BlnM", "Nrml");
        s.UnitFloat("Opct", "#Prc", 100);
        s.UnitFloat("Sz  ", "#Pxl", 3);
        WriteBlack(s);
    });
    std::vector<std::uint8_t> block(4, 0);  // effects version 0
    const std::vector<std::uint8_t> descriptor = root.Versioned();
    block.insert(block.end(), descriptor.begin(), descriptor.end());
    return block;
}

}  // namespace bench
