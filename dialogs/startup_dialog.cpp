#include "dialogs/startup_dialog.h"

// First form: Start with the settings as they are; the dialog comes with the dialog machinery.
int32_t DLG_RunStartupDialog()
{
    return 1;
}
