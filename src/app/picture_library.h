// Opens the library of the pictures (kestor_pictures) when a run makes pictures: a run without
// them never loads the toolkit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plot/picture_desk.h"

namespace kestor {

// Loads the library (once per process; it stays loaded, as the toolkit cannot be unloaded) and
// starts the toolkit. Throws Failure naming the places tried when the library cannot be loaded.
std::unique_ptr<PictureDesk> openPictureDesk(int* argc, char** argv, bool batch);

// Where the library is looked for, in order: $KESTOR_PICTURES_LIBRARY, the folder of the file that
// holds this code (the program or the Python module), and the library where the build left it.
std::vector<std::string> pictureLibraryCandidates();

}  // namespace kestor
