namespace reixgui { int placeholder() { return 0; } }
