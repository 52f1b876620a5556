#pragma once
// What the dialogs give the other subsystems: the start-up dialog, the option dialogs and the options
// menu, the modal run with its device re-open, and the logo texture.
// Other folders include this header and none deeper.

#include "dialogs/device_reopen.h"
#include "dialogs/dialog_openers.h"
#include "dialogs/hooks.h"
#include "dialogs/logo_texture.h"
#include "dialogs/modal_dialogs.h"
#include "dialogs/startup_dialog.h"
