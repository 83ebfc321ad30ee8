#pragma once
// Qt's own texts (the standard dialogs: file, colour, print, the buttons of
// message boxes) in Chinese: the built-in interface of both programs is
// Chinese whatever the locale says.
namespace kv {

// Loads qtbase_zh_CN from Qt's translations folder into the running
// application, once. False when it is not installed (the texts stay English).
bool InstallQtTranslation();

}  // namespace kv
