/*
 * Applies the model export macro once to each composition type blend.h defines.
 */
#include "stream/blend.h"

#include "frame/exports.h"

KZ_MODEL_EXPORTS(BLEND, KZ_BLEND);
KZ_MODEL_EXPORTS(ASSAY, KZ_ASSAY);
