/* A module that only carries resources for the window tests. */
int kvResourceModule(void) { return 1; }
