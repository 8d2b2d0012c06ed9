// Where a name leads once the symbolic links in its last part are followed: the file a
// destination really is. Writing keeps a link pointing at the file it names, and two outputs
// are one file when their names lead to one place, whether or not that file exists yet.
#pragma once

#include <string>

namespace tape {

// The path reached by following the links of path's last part, link after link, each relative
// target taken from the folder of the link that holds it; path itself when it is no link. It
// need not exist: a dangling link leads to the file it would create. The folders on the way
// are left as named, for the system to follow. Throws FileError (Action::Create, naming path)
// for links that lead round in a loop, a chain longer than the system follows, or a link that
// cannot be read.
std::string LinkTarget(const std::string& path);

}  // namespace tape
