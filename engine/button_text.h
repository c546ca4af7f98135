// How a button's texts are drawn: with or without an edge around the
// letters, and at the point given or centred on the button.
#pragma once

enum class TextEdge : bool { None, Outlined };
enum class TextPlace : bool { AtPoint, Centred };
