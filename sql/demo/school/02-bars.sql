/* The custom buttons of the demo school: the class's bar admits a pupil, the
   pupil's bar transfers or lets the pupil leave (enabled by their tags). A
   type shows the bar of its first rule in SEQ order: 77 to 8 for the class,
   8 to 10 for the pupil. */

INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
  VALUES (1, 3200, 1, 'Принять ученика', 1, NULL, 'TSR3_PUPIL_ACCEPT');
INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
  VALUES (1, 3201, 1, 'Перевести', 2, 'PUPIL_TRANSFER', 'TSR3_PUPIL_TRANSFER');
INSERT INTO FX_BAR (LEVEL_ID, BAR_ID, SORT_ORDER, BUTTON_CAPTION, ICON_ID, TAG, DO_FUNC)
  VALUES (1, 3201, 2, 'Выбытие', 1, 'PUPIL_LEAVE', 'TSR3_PUPIL_LEAVE');
UPDATE FX_TYPE_RULE SET BAR_ID = 3200 WHERE LEVEL_ID = 1 AND PARENT_TYPE_ID = 77 AND TYPE_ID = 8;
UPDATE FX_TYPE_RULE SET BAR_ID = 3201 WHERE LEVEL_ID = 1 AND PARENT_TYPE_ID = 8 AND TYPE_ID = 10;
COMMIT;
