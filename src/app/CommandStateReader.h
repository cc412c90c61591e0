#pragma once

#include "app/CommandState.h"

class AppContext;

/** Takes the CommandState that the command rules ask about from the running application: the shown
    song and its undo manager, the models in the data-model store, the analysis status and the
    settings. Models that are not registered, and parts of the application that do not exist yet,
    read as absent. Message thread only.
*/
class CommandStateReader
{
public:
    /** The state of the installed context's application; the default state without a context. */
    static CommandState read();

    static CommandState read (AppContext& context);
};
