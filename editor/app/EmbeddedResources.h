#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Files built into the editor program (made into arrays by the build):
// "splash.png", the splash image, and "Vera.ttf", the splash's status font.
struct EmbeddedBlock
{
    const char* name;
    const char* data;   // size bytes, then one zero byte not counted
    int32_t size;
};

extern const EmbeddedBlock editor_resource_blocks[];
extern const int editor_resource_blocks_count;

// The bytes of the named built-in file; an empty block for an unknown name.
juce::MemoryBlock getEmbeddedResource (const juce::String& name);
