/*
 * Finds a built-in file by exact name in the build's block table, returning a copy of its bytes.
 */
#include "app/EmbeddedResources.h"

juce::MemoryBlock getEmbeddedResource (const juce::String& name)
{
    for (int i = 0; i < editor_resource_blocks_count; ++i)
    {
        const auto& block = editor_resource_blocks[i];

        // The first matching name wins, and the trailing zero byte is not copied.
        if (name == block.name)
            return { block.data, (size_t) block.size };
    }

    return {};
}
