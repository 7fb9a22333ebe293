#pragma once

// The descriptors of the Java text classes (TextNatives.cpp), both renderables:
//
//   IRenderable
//     StringRenderer   8 methods: one label with its text renderer, text, anchor, colour choice,
//                      box anchor, alignment and justification
//     TextRenderer    13 methods: one font with its surface, camera, colour, size, style, mode,
//                      pixel offset, leader line and pen transform
//
// Object keys follow the registry's rule: 0 is none, any other key must name a live object of
// the class expected (a calculator key that names none grows nothing, as Object3D's does).

#include "bridge/NativeHeader.h"
#include "primitives/StringRenderer.h"
#include "primitives/TextRenderer.h"

namespace scenebind {

namespace StringRendererNatives {
using Header = NativeHeader<primitives::StringRenderer>;
Header* header();
}  // namespace StringRendererNatives

namespace TextRendererNatives {
using Header = NativeHeader<primitives::TextRenderer>;
Header* header();
}  // namespace TextRendererNatives

}  // namespace scenebind
