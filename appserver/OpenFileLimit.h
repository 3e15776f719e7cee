#pragma once

// Raises the process's soft limit of open files to its hard limit (every
// keep-alive connection holds a descriptor; the soft limit is often 1024) and
// returns the soft limit in force afterwards (-1: none the process can read).
long long raiseOpenFileLimit();
