// The game browser: a full-screen file chooser driven by the buttons.
#pragma once

// Shows the files of dir (null: the folder last shown, at first the
// program's folder): disc images, sheets and folders (".." first) when ext
// is null, else only files ending in ext. UP/DOWN move by one, LEFT/RIGHT by
// ten, B chooses (a folder is entered; a file is asked about: START takes
// it, SELECT leaves the browser), L leaves. B, L, START and SELECT count
// only when pressed while the browser shows, never when held from before.
// Returns the chosen file's path (the caller frees it with free) and sets
// CdromLabel from its name, or null when the user leaves or dir cannot be
// opened (the browser then says so and keeps the folder last shown).
char *FileReq(const char *dir, const char *ext);
