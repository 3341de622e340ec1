// The game browser: a full-screen file chooser driven by the buttons.
#pragma once

// Shows the files of dir (null: the folder last shown, at first the
// program's folder): disc images and folders when ext is null, else only
// names ending in ext. Returns the chosen file's path (the caller frees it
// with free) after the user confirms it, or null when the user leaves.
char *FileReq(const char *dir, const char *ext);
