// The GUI layer (dialogs, protocol list, close flag, single instance, hand-over) lives here.
namespace uctogui { int guiLayerVersion() { return 1; } }
