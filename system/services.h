#pragma once
// The ground services every other folder stands on: memory, id tables, the settings record and its
// store, files, catalogues and packed files, text readers, clocks and the program base, fixed-point
// maths, the way out of the program and the hooks through which these reach the layers above.
// Other folders include this header and none deeper.

#include "system/bitmap_formats.h"
#include "system/byte_order.h"
#include "system/catalogue.h"
#include "system/clock.h"
#include "system/device_settings.h"
#include "system/exit.h"
#include "system/file.h"
#include "system/fixed_math.h"
#include "system/hooks.h"
#include "system/id_table.h"
#include "system/intro_tables.h"
#include "system/memory.h"
#include "system/packed_file.h"
#include "system/program_base.h"
#include "system/random.h"
#include "system/settings.h"
#include "system/system_base.h"
#include "system/text_corrections.h"
#include "system/text_reader.h"
#include "system/types.h"
