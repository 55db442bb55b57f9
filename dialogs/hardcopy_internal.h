// What the tests of the hardcopy driver reach inside it.
#pragma once

// Whether a file is written through an unnamed temporary (O_TMPFILE) where
// the file system allows; on unless a test turns it off to try the named
// temporary that every other file system gets.
void use_unnamed_temporaries(bool on);
