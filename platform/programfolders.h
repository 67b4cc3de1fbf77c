#pragma once

#include <QString>

// Where the program's own files are. An installation keeps them in the system's folders for them, found
// from the executable in <prefix>/bin: the files of dist/ (skin, pointers, sample photos) in
// <prefix>/share/quillmoor, the photo decoder in <prefix>/libexec/quillmoor. A build keeps both beside
// the executable. Known before any application object exists.
namespace ProgramFolders {

// The executable's own folder; empty when it cannot be told.
QString executableFolder();
// The folder of the files of dist/.
QString applicationFolder();
// The program's photo decoder.
QString decoderProgram();

} // namespace ProgramFolders
