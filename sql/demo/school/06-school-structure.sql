/* The school's structure the timetable and teaching-load windows work on:
   "7А" in its class group "7 классы" with its pupils, the curricula folder
   "Учебные планы" with one curriculum, and a week timetable made from the fixture's template
   "Основное расписание" for the week from Monday 1 September 2025.
   Demo types start at 3200: 3200 the curricula folder, 3201 a curriculum;
   both are named by parameter 3210. */

INSERT INTO FX_TYPE (TYPE_ID, TYPE_CAPTION, TAG, COLOR, TYPE_ORDER) VALUES (3200, 'Учебные планы', NULL, NULL, 9);
INSERT INTO FX_TYPE (TYPE_ID, TYPE_CAPTION, TAG, COLOR, TYPE_ORDER) VALUES (3201, 'Учебный план', NULL, NULL, 9);
INSERT INTO FX_TAB (TAB_ID, TYPE_ID, TAB_NUM, TAB_CAPTION) VALUES (3210, 3200, 1, 'Учебные планы');
INSERT INTO FX_TAB (TAB_ID, TYPE_ID, TAB_NUM, TAB_CAPTION) VALUES (3211, 3201, 1, 'Учебный план');
INSERT INTO FX_PARAM (PARAM_ID, PARAM_TYPE, PARAM_CAPTION, DO_CHECK) VALUES (3210, 8, 'Название', 0);
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (3200, 3210, 3210, 1, 1, 1, 1, 0);
INSERT INTO FX_TYPE_PARAM (TYPE_ID, PARAM_ID, TAB_ID, SORT_ORDER, EDIT_TYPE, IS_REQUIRED, IS_TREEVIEW, IN_GRID)
  VALUES (3201, 3210, 3211, 1, 1, 1, 1, 0);
INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, TAB_ID) VALUES (1, 3201, 2, 3200, NULL);
INSERT INTO FX_TYPE_RULE (LEVEL_ID, SEQ, PARENT_TYPE_ID, TYPE_ID, TAB_ID) VALUES (1, 3202, 3200, 3201, NULL);
COMMIT;

SET TERM ^ ;
EXECUTE BLOCK
AS
DECLARE C BIGINT;
DECLARE F BIGINT;
DECLARE W BIGINT;
BEGIN
  EXECUTE PROCEDURE DEMO_CLASS('Основное общее образование', '7А');

  EXECUTE PROCEDURE DEMO_ADD(4294967301, 3200, 3210, 'Учебные планы') RETURNING_VALUES :F;
  EXECUTE PROCEDURE DEMO_ADD(:F, 3201, 3210, 'Учебный план основного общего образования 2025/2026')
    RETURNING_VALUES :C;

  EXECUTE PROCEDURE DEMO_ADD(4294967325, 63, 3113, 'Неделя с 01.09.2025') RETURNING_VALUES :W;
  EXECUTE PROCEDURE FX_SET_VALUE(3114, :W, '01.09.2025', 10);
END^
SET TERM ; ^
COMMIT;

EXECUTE PROCEDURE DEMO_PUPIL('7А', 'Архипов', 'Глеб', 'Романович', '12.03.2012', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('7А', 'Баранова', 'Ева', 'Сергеевна', '30.07.2012', 'Ж');
EXECUTE PROCEDURE DEMO_PUPIL('7А', 'Голубев', 'Марк', NULL, '05.11.2011', 'М');
EXECUTE PROCEDURE DEMO_PUPIL('7А', 'Дмитриева', 'Алёна', 'Игоревна', '19.01.2012', 'Ж');
COMMIT;
