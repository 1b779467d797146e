// One eye's view of the valve mechanism at one step of its turn.
//   Frame: 0..23, the model turned Frame * 15 degrees about the x axis, its top toward the viewer
//   Eye:   -1 for the left eye, +1 for the right eye
// Both eyes look straight down +z from the same height (parallel, level cameras); the composer
// crops each wide view off-centre, which gives the off-axis stereo window.
#version 3.7;

#ifndef (Frame) #declare Frame = 8; #end
#ifndef (Eye) #declare Eye = 0; #end

global_settings {
  assumed_gamma 1.0
  max_trace_level 6
  ambient_light rgb 0
}

background { rgb 0 }

#include "finishes.inc"
#include "parts.inc"

// 41 pixels per unit at the turn axis in a 384-row view: the model fills most of the height
// and still stays clear of the edges at every step of the turn.
#declare Pixels_Per_Unit = 41;
#declare Camera_Distance = 26;
#declare Focal_Length = Pixels_Per_Unit * Camera_Distance / 384;
// A shift of 60 pixels between the eyes' views at the turn axis, so nearer parts stand out of
// the screen and farther ones sink behind it by roughly a dozen pixels at most.
#declare Eye_Separation = 60 / Pixels_Per_Unit;

camera {
  perspective
  location <Eye * Eye_Separation / 2, 0, -Camera_Distance>
  direction <0, 0, Focal_Length>
  right x * image_width / image_height
  up y
}

// Lights stay with the camera while the model turns: a warm key from the upper left, a cool
// fill from the right and a rim light from behind that outlines the edges.
light_source {
  <-16, 17, -22>, rgb <1.00, 0.97, 0.92> * 1.15
  area_light x * 3, y * 3, 3, 3
  circular orient
}
light_source { <20, -3, -15>, rgb <0.82, 0.88, 1.00> * 0.38 shadowless }
light_source { <6, 14, 24>, rgb 0.85 }
light_source { <-8, -16, 10>, rgb <0.9, 0.85, 0.8> * 0.30 shadowless }

// Studio surroundings that only the polished metal sees: hidden from the camera, so the
// picture's background stays exactly black.
sphere {
  0, 90
  hollow
  no_image
  no_shadow
  pigment {
    gradient y
    color_map {
      [0.00 rgb 0.00]
      [0.40 rgb 0.03]
      [0.52 rgb 0.18]
      [0.62 rgb 0.10]
      [0.80 rgb 0.55]
      [1.00 rgb 0.25]
    }
    scale 180
    translate -90 * y
  }
  finish { ambient 0 diffuse 0 emission 1 }
}
// Soft boxes for bright streaks along the shafts and stems: one above, one to the right.
#macro Soft_Box(Corner1, Corner2, Brightness)
  box {
    Corner1, Corner2
    no_image
    no_shadow
    pigment { rgb Brightness }
    finish { ambient 0 diffuse 0 emission 1 }
  }
#end
Soft_Box(<-30, 24, -40>, <10, 30, -10>, 1.3)
Soft_Box(<26, -10, -30>, <30, 14, -6>, 0.9)

object { Valve_Mechanism rotate x * (120 - 15 * Frame) }
