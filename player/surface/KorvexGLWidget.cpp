/*
 * Shows one channel's decoded pictures and lets the user zoom and drag them inside the parent
 * pane. updateView copies a decoded item's packed planes into the YuvPicture and schedules a
 * repaint. paintGL uploads the three planes as single-channel textures and draws them through the
 * YUV shader, with the matrix from yuvToRgb and the brightness and contrast uniforms. initializeGL
 * builds the program and textures for each new context and hooks that context's teardown, so
 * releaseGl frees them while the context can still be made current. Zoom resizes the widget
 * relative to its parent and a left-drag moves it, with placement computed by the zoom helpers.
 */
#include "KorvexGLWidget.h"

#include "FrameItem.h"
#include "StillImage.h"
#include "YuvColour.h"
#include "YuvShaders.h"
#include "ZoomGeometry.h"

#include <QDebug>
#include <QGenericMatrix>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QVector3D>

#include <cstring>

namespace korvex {

namespace {

// The whole picture stretched over the widget, drawn as one triangle strip; texture row 0
// (the picture's first row) at the top.
const GLfloat kVertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
// Each texture coordinate pairs with the vertex at the same index. Bottom-left (-1,-1) takes
// (0,1), the last uploaded row, so the first row lands at the top without flipping the data.
const GLfloat kTextureCoords[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

#ifndef GL_RED
// Defined only where the GL headers lack it; planeFormat_ selects it only for contexts that
// support it.
#define GL_RED 0x1903
#endif

} // namespace

KorvexGLWidget::KorvexGLWidget(int index, int width, int height, QWidget* parent)
    : QOpenGLWidget(parent), index_(index), picture_(width, height) {
    setFocusPolicy(Qt::StrongFocus);
}

KorvexGLWidget::~KorvexGLWidget() {
    // The base class destroys the context after this object is gone: no call back into it.
    disconnect(contextTeardown_);
    // With no context there are no GL objects to free.
    if (context() != nullptr) {
        makeCurrent();
        releaseGl();
        doneCurrent();
    }
}

QImage KorvexGLWidget::toArgbImage() const {
    // Before any accepted picture, the planes hold black, which is not reported as a picture.
    if (!shownPicture_)
        return QImage();
    YuvPlanes planes;
    planes.y = picture_.y();
    planes.u = picture_.u();
    planes.v = picture_.v();
    planes.width = picture_.width();
    planes.height = picture_.height();
    planes.chromaWidth = picture_.chromaWidth();
    planes.chromaHeight = picture_.chromaHeight();
    // Converts with the held picture's own colour description, without the brightness and contrast
    // the shader adds.
    return argbImage(planes, colour_);
}

void KorvexGLWidget::updateView(H26xFrameItem* item, int mirror) {
    // Taken into `owned` at once, so every path, including a refused payload, releases the item
    // through the reset below.
    H26xFrameItemPtr owned(item);
    if (owned && owned->size() > 0) {
        // A payload that is not a whole picture of this channel's size is dropped rather than
        // read past its end; the last good picture stays.
        if (picture_.assign(owned->data(), owned->size(), mirror != 0)) {
            // Colour and capture time change only when the planes did, so they always describe the
            // picture on screen.
            colour_ = pictureColourOf(owned->header);
            shownPicture_ = true;
            captureSec_ = owned->header.sec;
            captureUsec_ = owned->header.usec;
        } else if (picture_.hasPlanes()) {
            qDebug("[%s::%d]picture of %d bytes does not fit %dx%d", "updateView", __LINE__,
                   owned->size(), picture_.width(), picture_.height());
        }
    }
    owned.reset();
    // A repaint is queued even for a refused payload, so the last good picture is simply drawn
    // again.
    update();
}

void KorvexGLWidget::setXTranslation(float value) {
    // Skips the repaint when nothing changed.
    if (value == xTranslation_)
        return;
    xTranslation_ = value;
    update();
}

void KorvexGLWidget::setYTranslation(float value) {
    if (value == yTranslation_)
        return;
    yTranslation_ = value;
    update();
}

void KorvexGLWidget::zoomIn() {
    // Each step resizes from the pane's current size through applyZoom; steps stop once the factor
    // reaches the maximum.
    if (zoomFactor_ < kMaxZoom) {
        zoomFactor_ += kZoomStep;
        applyZoom();
    }
}

void KorvexGLWidget::zoomOut() {
    if (zoomFactor_ > kMinZoom) {
        zoomFactor_ -= kZoomStep;
        applyZoom();
    }
}

void KorvexGLWidget::setZoom(float factor) {
    if (factor == zoomFactor_)
        return;
    zoomFactor_ = factor;
    applyZoom();
}

void KorvexGLWidget::applyZoom() {
    const QWidget* pane = parentWidget();
    // Without a parent pane there is nothing to size against, so the factor changes but the size
    // does not.
    if (pane == nullptr)
        return;
    // Example: setZoom(1.5) on a 400 x 300 pane asks for 600 x 450.
    setZoomedSize(static_cast<int>(zoomFactor_ * pane->width()),
                  static_cast<int>(zoomFactor_ * pane->height()));
}

// At factor 1.0 the surface simply fills its pane. Otherwise the size change is shared on
// both sides of the current position, and the surface is kept over the whole pane.
void KorvexGLWidget::setZoomedSize(int w, int h) {
    // Only an exact 1.0 takes this path: the surface sits at the pane's origin and the centre
    // offset is cleared.
    if (zoomFactor_ == kMinZoom) {
        setGeometry(0, 0, w, h);
        centreOffset_ = QPoint();
        return;
    }
    const QWidget* pane = parentWidget();
    const int paneWidth = pane != nullptr ? pane->width() : w;
    const int paneHeight = pane != nullptr ? pane->height() : h;
    // The old geometry is read before resize so the new edges can be placed around the previous
    // position.
    const QRect before = geometry();
    resize(w, h);
    move(zoom::resizedEdge(before.x(), before.width(), w, paneWidth),
         zoom::resizedEdge(before.y(), before.height(), h, paneHeight));
}

void KorvexGLWidget::mousePressEvent(QMouseEvent* event) {
    // Only left or right presses reset the drag anchor; other buttons emit clicked with the
    // previous anchor.
    if (event->buttons() & (Qt::LeftButton | Qt::RightButton))
        lastMousePos_ = event->globalPos();
    emit clicked(index_, event, lastMousePos_);
}

void KorvexGLWidget::mouseDoubleClickEvent(QMouseEvent*) {
    qDebug("mouseDoubleClickEvent\n");
    emit doubleClicked(index_);
}

void KorvexGLWidget::mouseMoveEvent(QMouseEvent* event) {
    // At 1.0 the surface fills its pane, so there is nothing to drag.
    if (zoomFactor_ == kMinZoom)
        return;
    if (event->buttons() & Qt::LeftButton) {
        // Global positions are used because moving the widget shifts its local coordinates under
        // the cursor, which would feed each move back into the next delta.
        const QPoint delta = event->globalPos() - lastMousePos_;
        const QWidget* pane = parentWidget();
        const int paneWidth = pane != nullptr ? pane->width() : width();
        const int paneHeight = pane != nullptr ? pane->height() : height();
        move(zoom::draggedEdge(x(), delta.x(), width(), paneWidth),
             zoom::draggedEdge(y(), delta.y(), height(), paneHeight));
        // Re-anchoring after every move keeps each delta incremental.
        lastMousePos_ = event->globalPos();
        // Computed from the position after the move, so the offset matches what is now visible.
        centreOffset_ = QPoint(zoom::centreOffset(zoomFactor_, paneWidth, x()),
                               zoom::centreOffset(zoomFactor_, paneHeight, y()));
    } else if (event->buttons() & Qt::RightButton) {
        lastMousePos_ = event->globalPos();
        qDebug("RightButton>>>>x:%d y:%d", lastMousePos_.x(), lastMousePos_.y());
    }
}

void KorvexGLWidget::initializeGL() {
    initializeOpenGLFunctions();
    // A re-parented widget gets a new context; the objects of the old one go with it.
    disconnect(contextTeardown_);
    // Runs before the context goes away, so the textures and program are deleted while it can
    // still be made current.
    contextTeardown_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGl();
        doneCurrent();
    });
    releaseGl();

    const QSurfaceFormat format = context()->format();
    // Desktop GL 3 or later, or any context with GL_ARB_texture_rg, gets GL_RED; any other context
    // gets GL_LUMINANCE.
    planeFormat_ = !context()->isOpenGLES() && format.majorVersion() >= 3
                       ? GL_RED
                       : (context()->hasExtension("GL_ARB_texture_rg") ? GL_RED : GL_LUMINANCE);

    program_ = std::make_unique<QOpenGLShaderProgram>();
    // The shaders are children of program_, so they are destroyed with it in releaseGl.
    auto vertex = new QOpenGLShader(QOpenGLShader::Vertex, program_.get());
    if (!vertex->compileSourceCode(kYuvVertexShader))
        qDebug("Vertex compile error!!!!");
    auto fragment = new QOpenGLShader(QOpenGLShader::Fragment, program_.get());
    if (!fragment->compileSourceCode(kYuvFragmentShader))
        qDebug("Fragment compile error!!!!");
    program_->addShader(vertex);
    program_->addShader(fragment);
    // Locations only take effect at link time, so they are bound first.
    program_->bindAttributeLocation("vertexIn", kVertexInLocation);
    program_->bindAttributeLocation("textureIn", kTextureInLocation);
    program_->link();
    program_->bind();
    // A name the linked program lacks gives location -1, and setting a uniform at -1 is ignored by
    // GL.
    texYLocation_ = program_->uniformLocation("tex_y");
    texULocation_ = program_->uniformLocation("tex_u");
    texVLocation_ = program_->uniformLocation("tex_v");
    brightnessLocation_ = program_->uniformLocation("brightnessAdd");
    contrastLocation_ = program_->uniformLocation("contrastMult");
    matrixLocation_ = program_->uniformLocation("yuvToRgb");
    offsetLocation_ = program_->uniformLocation("yuvOffset");
    bindVertexArrays();
    // Three texture names, for Y, U and V, matched to units 0, 1 and 2 by uploadPlane.
    glGenTextures(3, textures_);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

void KorvexGLWidget::bindVertexArrays() {
    // No buffer object is bound, so these pointers refer to the static arrays in client memory.
    glVertexAttribPointer(kVertexInLocation, 2, GL_FLOAT, GL_FALSE, 0, kVertices);
    glEnableVertexAttribArray(kVertexInLocation);
    glVertexAttribPointer(kTextureInLocation, 2, GL_FLOAT, GL_FALSE, 0, kTextureCoords);
    glEnableVertexAttribArray(kTextureInLocation);
}

void KorvexGLWidget::resizeGL(int w, int h) {
    if (picture_.hasPlanes())
        glViewport(0, 0, w, h);
}

void KorvexGLWidget::paintGL() {
    // Draws nothing for a zero-size surface, or before initializeGL has built the program.
    if (!picture_.hasPlanes() || !program_)
        return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    program_->bind();
    program_->setUniformValue(brightnessLocation_, brightnessFactor);
    program_->setUniformValue(contrastLocation_, contrastFactor);
    // The same matrix still capture uses, so a saved picture looks like the screen.
    const YuvToRgb conversion = yuvToRgb(colour_);
    // QMatrix3x3 takes its values row-major, so matrix[0] becomes the R row, as YuvToRgb lays it
    // out.
    program_->setUniformValue(matrixLocation_, QMatrix3x3(&conversion.matrix[0][0]));
    program_->setUniformValue(offsetLocation_, QVector3D(conversion.offset[0], conversion.offset[1],
                                                         conversion.offset[2]));
    // Chroma rows (and odd-width luma rows) need not be multiples of four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The whole held picture is re-uploaded on every paint, with the chroma planes at half size.
    uploadPlane(0, picture_.y(), picture_.width(), picture_.height());
    uploadPlane(1, picture_.u(), picture_.chromaWidth(), picture_.chromaHeight());
    uploadPlane(2, picture_.v(), picture_.chromaWidth(), picture_.chromaHeight());
    // Samplers tex_y, tex_u and tex_v read units 0, 1 and 2, the units uploadPlane bound.
    program_->setUniformValue(texYLocation_, 0);
    program_->setUniformValue(texULocation_, 1);
    program_->setUniformValue(texVLocation_, 2);
    // Re-stated each frame: painters sharing the context may have changed the array state.
    bindVertexArrays();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void KorvexGLWidget::uploadPlane(int unit, const uint8_t* plane, int width, int height) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures_[unit]);
    // Internal and external formats are the same single-channel format, as OpenGL ES 2 requires
    // them to match.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(planeFormat_), width, height, 0, planeFormat_,
                 GL_UNSIGNED_BYTE, plane);
    // Linear filtering smooths the scaled picture. Edge clamping stops border texels from blending
    // with the opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void KorvexGLWidget::releaseGl() {
    // textures_[0] stands for all three, since they are generated and cleared together. Zeroing
    // them makes a second call skip the delete.
    if (textures_[0] != 0) {
        glDeleteTextures(3, textures_);
        std::memset(textures_, 0, sizeof(textures_));
    }
    program_.reset();
}

} // namespace korvex
