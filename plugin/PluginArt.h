#pragma once

/*  The plug-in window's background, a PNG drawn by the build
    (make_plugin_art.cpp) and compiled in as lirn-plugin.png. */
namespace PluginArt
{
extern const unsigned char lirnplugin_png[];
extern const int lirnplugin_pngSize;
}
