#pragma once

// The environment through which the server (or pravikstartaut) tells the hook inside an AUT
// where to go and who it is. The server writes them, the hook reads them and takes them out
// of what the application's own children inherit.
namespace Pravik::HookVariable {

// Where to connect: the server's address.
constexpr char ServerHost[] = "PRAVIK_SERVER_HOST";
constexpr char ServerPort[] = "PRAVIK_SERVER_PORT";
// The id the server gave this AUT, and the launch token that proves it.
constexpr char ApplicationId[] = "PRAVIK_APPLICATION_ID";
constexpr char ApplicationToken[] = "PRAVIK_APPLICATION_TOKEN";
constexpr char AutName[] = "PRAVIK_AUT_NAME";
// Where to listen for an attaching server instead, and the key it must prove.
constexpr char AttachHost[] = "PRAVIK_ATTACH_HOST";
constexpr char AttachPort[] = "PRAVIK_ATTACH_PORT";
constexpr char AttachToken[] = "PRAVIK_ATTACH_TOKEN";
// The hook library itself, so that it can take itself out of LD_PRELOAD for children.
constexpr char HookLibrary[] = "PRAVIK_HOOK_LIBRARY";
// The server's process id: the process it started itself, and no other, ends at once where it
// cannot be hooked.
constexpr char LauncherPid[] = "PRAVIK_LAUNCHER_PID";
constexpr char HookSubprocesses[] = "PRAVIK_HOOK_SUBPROCESSES";
// What the test run tells the AUT about itself.
constexpr char Wrappers[] = "PRAVIK_WRAPPERS";
constexpr char DebugLog[] = "PRAVIK_DEBUGLOG";
constexpr char TestSuiteName[] = "PRAVIK_TESTSUITE_NAME";
constexpr char TestCaseName[] = "PRAVIK_TESTCASE_NAME";
constexpr char TestCaseDir[] = "PRAVIK_TESTCASE_DIR";
constexpr char UseWhiteList[] = "PRAVIK_USE_WHITELIST";
constexpr char Record[] = "PRAVIK_RECORD";
constexpr char DisableEventCompression[] = "PRAVIK_DISABLE_EVENT_COMPRESSION";
constexpr char Url[] = "PRAVIK_URL";
// Libraries to load before the hook (a sanitizer runtime); see hookpreload.h.
constexpr char AutPreload[] = "PRAVIK_AUT_PRELOAD";
// Every variable above begins with it.
constexpr char Prefix[] = "PRAVIK_";

} // namespace Pravik::HookVariable
