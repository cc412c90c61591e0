# Writes the day of the build, spelt as the compiler's __DATE__ ("Dec 15 2026"), as the macro
# LYREVALE_BUILD_DATE into the header OUTPUT. The header is touched only when the day changes, so
# a build on the same day recompiles nothing for it.
string(TIMESTAMP day "%b %d %Y")
file(WRITE "${OUTPUT}.tmp" "#pragma once\n#define LYREVALE_BUILD_DATE \"${day}\"\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
