#pragma once

// Where the tests find the source tree, the build's data and the programs
// they run. The build writes the values into one source of its own
// (testpaths.cpp in the build folder) instead of every test's compile
// command, so that no other object depends on where the clone lies: a
// compiler cache then serves one clone's objects to another.
namespace lirenta::testpaths
{
const char* sourceDir();          // the source tree
const char* testDataDir();        // tests/data
const char* langDataDir();        // <build>/lang-data
const char* databaseDir();        // <build>/database (the demo voices)
const char* l7dWrite();           // the l7d-write program
const char* voiceBuilder();       // the demo voices' builder
const char* generatedTablesDir(); // the front end's generated tables (text form)
const char* g2pHeldOut();         // the words held out of the letter-to-sound table, "" when it is not derived
const char* pluginVst3();         // the plug-in's VST3 library, "" without the plug-in
const char* pluginLv2Dir();       // the plug-in's LV2 bundle, "" without the plug-in
const char* pluginVst2();         // the plug-in's VST 2 library, "" without the plug-in
const char* screenshotDir();      // <build>/screenshots
} // namespace lirenta::testpaths

#define LIRENTA_SOURCE_DIR (::lirenta::testpaths::sourceDir())
#define LIRENTA_TEST_DATA_DIR (::lirenta::testpaths::testDataDir())
#define LIRENTA_LANG_DATA_DIR (::lirenta::testpaths::langDataDir())
#define LIRENTA_DATABASE_DIR (::lirenta::testpaths::databaseDir())
#define LIRENTA_L7D_WRITE (::lirenta::testpaths::l7dWrite())
#define LIRENTA_VOICEBUILDER (::lirenta::testpaths::voiceBuilder())
#define LIRENTA_GENERATED_TABLES_DIR (::lirenta::testpaths::generatedTablesDir())
#define LIRENTA_G2P_HELD_OUT (::lirenta::testpaths::g2pHeldOut())
#define LIRENTA_PLUGIN_VST3_SO (::lirenta::testpaths::pluginVst3())
#define LIRENTA_PLUGIN_LV2_DIR (::lirenta::testpaths::pluginLv2Dir())
#define LIRENTA_PLUGIN_VST2_SO (::lirenta::testpaths::pluginVst2())
#define LIRENTA_SCREENSHOT_DIR (::lirenta::testpaths::screenshotDir())
