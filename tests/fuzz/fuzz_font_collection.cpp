// Fuzz target: a font file taken apart as a font collection (the faces the
// interface font is read from). Any bytes and face index either give
// nothing or a file of that face whose table records all lie inside it,
// never a read outside the input.
#include <cstdint>
#include <cstdlib>

#include "ui/InterfaceFont.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const int index = data[0] % 4;
    const auto face = extractCollectionFace (data + 1, size - 1, index, 1u << 20);

    if (face.isEmpty() || size - 1 < 4 || ! (data[1] == 't' && data[2] == 't' && data[3] == 'c' && data[4] == 'f'))
        return 0;

    const auto* p = static_cast<const std::uint8_t*> (face.getData());
    const auto u32 = [p] (size_t at) { return (std::uint32_t) p[at] << 24 | (std::uint32_t) p[at + 1] << 16
                                            | (std::uint32_t) p[at + 2] << 8 | p[at + 3]; };
    const size_t numTables = (size_t) p[4] << 8 | p[5];

    if (face.getSize() < 12 + 16 * numTables)
        abort();

    for (size_t t = 0; t < numTables; ++t)
        if ((std::uint64_t) u32 (12 + 16 * t + 8) + u32 (12 + 16 * t + 12) > face.getSize())
            abort();

    return 0;
}
