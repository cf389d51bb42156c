namespace reingui { int placeholder() { return 0; } }
