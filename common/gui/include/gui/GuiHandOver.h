#pragma once
// The Qt hand-over: a worker's call runs on the GUI thread while the worker waits
// (a blocking queued call); on the GUI thread itself the call runs directly.
// installHandOver must be called on the GUI thread after the application object exists.
//
// The receiver of the blocking calls lives on the GUI thread for the rest of the process, so a
// call never targets a destroyed object. A call made after the GUI thread has stopped
// processing events would wait for ever: the windows make the close of the process window the
// worker's last call.
namespace gui {

void installHandOver();

}  // namespace gui
