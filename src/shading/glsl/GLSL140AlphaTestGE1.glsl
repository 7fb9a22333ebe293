#version 140
bool testAlpha(float alpha) { return alpha >= 1.0; }
