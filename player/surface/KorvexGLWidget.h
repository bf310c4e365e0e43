// One channel's video surface: holds the latest decoded picture and draws it with OpenGL,
// converting YUV to RGB in a shader with the surface's own contrast and brightness.
#pragma once

#include "PictureColour.h"
#include "YuvPicture.h"

#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>

#include <cstdint>
#include <memory>

class QMouseEvent;
class QOpenGLShaderProgram;

namespace korvex {

struct H26xFrameItem;

class KorvexGLWidget : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    static constexpr float kMinZoom = 1.0f;
    static constexpr float kMaxZoom = 2.0f;
    static constexpr float kZoomStep = 0.1f;

    // `width` x `height` is the channel's coded picture size; every picture handed to
    // updateView must be a packed YUV 4:2:0 picture of that size. A zero size holds no
    // picture and paints nothing.
    KorvexGLWidget(int index, int width, int height, QWidget* parent);
    ~KorvexGLWidget() override;

    int index() const { return index_; }
    const YuvPicture& picture() const { return picture_; }
    // Capture time of the picture on screen.
    uint32_t captureSec() const { return captureSec_; }
    uint32_t captureUsec() const { return captureUsec_; }

    // Colour description of the held picture, from its decoder.
    PictureColour pictureColour() const { return colour_; }
    // True once a picture has been shown (before that the surface holds black).
    bool hasShownPicture() const { return shownPicture_; }

    // The held picture as 32-bit ARGB words, one per pixel, converted as the screen converts it
    // but without the brightness and contrast factors; a null image until a picture arrived.
    QImage toArgbImage() const;

    // Multipliers applied by the shader; the playback controls set them (slider / 128) on the
    // selected pane's surface and read them back when the selection moves.
    float brightnessFactor = 1.0f;
    float contrastFactor = 1.0f;

    float xTranslation() const { return xTranslation_; }
    float yTranslation() const { return yTranslation_; }

    // Zoom between 1.0 and 2.0: the surface grows inside its pane, which clips it.
    float zoomFactor() const { return zoomFactor_; }
    void zoomIn();
    void zoomOut();
    void setZoom(float factor);
    // Gives the surface the size w x h for the current zoom (see the .cpp for placement).
    void setZoomedSize(int w, int h);
    // Offset of the visible part's centre from the enlarged picture's centre.
    QPoint centreOffset() const { return centreOffset_; }

public slots:
    // Takes ownership of `item` (a decoded picture; size 0 = none): copies its planes,
    // mirrored when `mirror` is non-zero, deletes the item and schedules a repaint.
    void updateView(korvex::H26xFrameItem* item, int mirror);
    void setXTranslation(float value);
    void setYTranslation(float value);

signals:
    void doubleClicked(int index);
    // The event is only valid during the emission; `globalPos` is the last press position.
    void clicked(int index, QMouseEvent* event, QPoint globalPos);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyZoom();
    void bindVertexArrays();
    void uploadPlane(int unit, const uint8_t* plane, int width, int height);
    void releaseGl();

    int index_;
    YuvPicture picture_;
    PictureColour colour_;
    bool shownPicture_ = false;
    uint32_t captureSec_ = 0;
    uint32_t captureUsec_ = 0;

    QMetaObject::Connection contextTeardown_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    unsigned int textures_[3] = {0, 0, 0};
    int texYLocation_ = -1;
    int texULocation_ = -1;
    int texVLocation_ = -1;
    int brightnessLocation_ = -1;
    int contrastLocation_ = -1;
    int matrixLocation_ = -1;
    int offsetLocation_ = -1;
    // Single-channel texture format: GL_RED where the context has it, else GL_LUMINANCE.
    unsigned int planeFormat_ = 0;

    float xTranslation_ = 0.0f;
    float yTranslation_ = 0.0f;
    float zoomFactor_ = kMinZoom;
    QPoint lastMousePos_;
    QPoint centreOffset_;
};

} // namespace korvex
