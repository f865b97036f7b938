// Release operations of the GPU handles, sampler creation and configuration, drawMesh and the
// renderer's binding state, all in the direct-state-access style of OpenGL 4.5.
#include "render/gpu_handles.h"

#include "platform/gl.h"

// Does the GL work behind the handles: each release deletes the object and zeroes the id in that
// one copy, and sampler setters both record a value and send it. The two pointers below are shared
// binding state, which releasing the bound program resets.
ProgramBase* boundProgram = nullptr;
MaterialBase* boundMaterial = nullptr;

void Texture2D::release()
{
    const GLuint name = id;
    // GL ignores the name 0, so releasing the same handle twice does no harm.
    glDeleteTextures(1, &name);
    id = 0;
}

void Mesh::release()
{
    const GLuint name = id;
    glDeleteVertexArrays(1, &name);
    id = 0;
}

Sampler Sampler::create()
{
    Sampler sampler;
    GLuint name = 0;
    glCreateSamplers(1, &name);
    sampler.id = name;
    return sampler;
}

void Sampler::setWrap(uint32_t s, uint32_t t, uint32_t r)
{
    // The fields mirror the state for this copy alone; other copies of the handle keep their old
    // values.
    wrapS = s;
    wrapT = t;
    wrapR = r;
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, GLint(s));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, GLint(t));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_R, GLint(r));
}

void Sampler::setMinFilter(uint32_t filter)
{
    minFilter = filter;
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, GLint(filter));
}

void Sampler::setMagFilter(uint32_t filter)
{
    magFilter = filter;
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, GLint(filter));
}

void Sampler::release()
{
    const GLuint name = id;
    glDeleteSamplers(1, &name);
    id = 0;
}

void ProgramBase::release()
{
    if (boundProgram == this) {
        // The next material binding must make a program current again.
        glUseProgram(0);
        boundProgram = nullptr;
        boundMaterial = nullptr;
    }
    // GL puts off deleting a program that is still current, hence the unbinding first.
    glDeleteProgram(id);
    id = 0;
}

void drawMesh(const Mesh& mesh)
{
    glBindVertexArray(mesh.id);
    if (mesh.indexType == 0)
        glDrawArrays(mesh.primitive, 0, GLsizei(mesh.vertexCount));
    else
        glDrawElements(mesh.primitive, GLsizei(mesh.vertexCount), mesh.indexType, nullptr);
    glBindVertexArray(0);
}
