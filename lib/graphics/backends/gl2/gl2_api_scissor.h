// The GL 2.1 call layer's scissor, framebuffer bound for drawing and
// program in use, kept as the call layer sent them, so that neither a draw
// nor a call that changes one for a while and puts it back asks GL. No code
// outside the call layer (gl2_api*) uses these.
#pragma once
#include <epoxy/gl.h>

namespace DaDor {

// Every change the call layer makes of GL's scissor test, scissor box and
// framebuffer bound for drawing goes through these, which note it. The
// scissor they set is the draws' own (the plain state's none, a model
// draw's narrowed area, a present's part): a draw is scissored to it, and
// within it to the damage clip (Gl2Api_SetDamageClip).
void Gl2Scissor_Test(bool on);
void Gl2Scissor_Box(GLint x, GLint y, GLsizei width, GLsizei height);
void Gl2Framebuffer_Bind(GLenum target, GLuint framebuffer);
GLuint Gl2Framebuffer_Bound();
// Every program the call layer puts in use goes through this.
void Gl2Program_Use(GLuint program);
GLuint Gl2Program_Current();
// Before a draw call: the scissor it needs (its own, within the damage
// clip while the clip's framebuffer is bound, within the screen where it
// lies in the window with margins around it), sent only where it differs
// from GL's. It stays after the draw: every other call that a scissor
// reaches sets its own.
void Gl2Scissor_SendForDraw();
// A new context: its scissor test off, its window's framebuffer bound, no
// program in use.
void Gl2Scissor_ForgetContext();

}  // namespace DaDor
