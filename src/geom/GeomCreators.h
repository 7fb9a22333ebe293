#pragma once

// Registers the creators of this folder's persistent classes with the
// creator registry, so that object files naming them can be read: the lines,
// the planar surface (also under its legacy name "class TriSurface"), the
// segments and polylines, the triangulated surface and the shared-handle
// rep. Safe to call more than once; the creators live for the whole process.
// The legacy trimmed curves are registered separately by
// registerTrimmedCurveCreators.
void registerGeomCreators();
