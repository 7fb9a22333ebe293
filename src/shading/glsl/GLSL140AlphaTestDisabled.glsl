#version 140
bool testAlpha(float alpha) { return true; }
