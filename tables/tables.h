// The timetabler's working tables, the one header the other layers include from tables/: the
// dBase codec (tables/dbase.h), the working folder and the names of our files in it
// (tables/carpeta.h), when each set of tables was in force and what its codes mean
// (tables/vigencia.h), the all-or-nothing replacement and its recovery (tables/staging.h), the
// kept sets and undo (tables/deshacer.h), the run log (tables/registro.h) and the catalogue of
// the eight working tables (tables/catalogo.h). The table components the window's commands open
// are in tables/componentes.h.
//
// Texts are windows-1252 (see base/base.h). Nothing here knows about Qt or XML.
#pragma once

#include "tables/carpeta.h"   // IWYU pragma: export
#include "tables/catalogo.h"  // IWYU pragma: export
#include "tables/dbase.h"     // IWYU pragma: export
#include "tables/deshacer.h"  // IWYU pragma: export
#include "tables/registro.h"  // IWYU pragma: export
#include "tables/staging.h"   // IWYU pragma: export
#include "tables/turno.h"     // IWYU pragma: export
#include "tables/vigencia.h"  // IWYU pragma: export
