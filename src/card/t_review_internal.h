// State of the capture review, shared by the view, view-key and menu tasks
// under the review's lock.
#pragma once
#include "card/t_review.h"

namespace treview {

struct Slot {
    THUMBNAIL_HEADER_TYPE h;
    THUMBNAIL_DATA_FILE data;
    SONAR_RECORD_THUMB_HEADER rec;
};

struct REVIEW_STATE {
    Slot* slots = nullptr; // three, each with its own buffers
    int role[3] = {0, 1, 2};
    THUMBNAIL_SCROLL_INFO scroll = {};
    THUMBNAIL_TYPE prevType = THUMBNAIL_NONE;
    THUMBNAIL_TYPE prevImageType = THUMBNAIL_NONE;
    THUMBNAIL_TYPE nextImageType = THUMBNAIL_NONE;
    SR_VIEW_STATE state = SR_VIEW_INIT;
    bool menuUpdated = false;
    SR_VIEW_STATE menuState = SR_VIEW_INIT;
    THUMBNAIL_TYPE menuType = THUMBNAIL_NONE;
    bool deleteCurrent = false;
    bool deleteAllImages = false;
    bool deleteAllRecordings = false;
    BITMAP* pFullImage = nullptr;
    bool cursorTaken = false;
};
extern REVIEW_STATE s_review;
// Gives back the full-screen page, frees the slots and puts the review back
// to its start, as in a fresh process (tests).
void ResetState(void);

} // namespace treview
