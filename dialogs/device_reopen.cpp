#include "dialogs/device_reopen.h"

uint32_t gReopenRequest = 0;

// First form: no dialog changes a device yet, so there is nothing to open again.
void GUI_ReopenDevices(uint32_t)
{
    gReopenRequest = 0;
}
