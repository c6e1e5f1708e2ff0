/* The search results and the data verifiers on the demo school.

   The search evaluator stays the fixture's canned one: from the school it
   answers with two bands, the classes that have pupils and their pupils
   (surname, name and birthday, editable), in class and surname order, with
   the object model's OBJ_ID, PARENT_ID and LINK_ID, whatever chain was
   defined.

   Two verifiers name demo objects: pupils without a document, one row about
   the school's own data (OBJECT_ID 0), and a class without a teacher. The
   seven verifier buttons go on the school's bar (made here when the school
   has none yet). */

SET TERM ^ ;

EXECUTE BLOCK
AS
DECLARE SCHOOL BIGINT = 4294967301;
DECLARE C BIGINT;
DECLARE CLASS_PARENT BIGINT;
DECLARE CLASS_LINK BIGINT;
DECLARE P BIGINT;
DECLARE P_LINK BIGINT;
DECLARE N INTEGER = 0;
DECLARE D DATE;
BEGIN
  /* The classes with live pupils, in name order. */
  FOR SELECT L.OBJ_ID, L.PARENT_ID, L.LINK_ID FROM LINKS L
        JOIN OBJECTS O ON O.OBJ_ID = L.OBJ_ID AND O.TYPE_ID = 8
        JOIN VALS V ON V.OBJ_ID = L.OBJ_ID AND V.PARAM_ID = 48 AND V.IS_DEL = 0
      WHERE L.DATE_DEL IS NULL
        AND EXISTS (SELECT 1 FROM LINKS K JOIN OBJECTS Q ON Q.OBJ_ID = K.OBJ_ID AND Q.TYPE_ID = 10
                    WHERE K.PARENT_ID = L.OBJ_ID AND K.DATE_DEL IS NULL)
      ORDER BY V.VAL
      INTO :C, :CLASS_PARENT, :CLASS_LINK
  DO
  BEGIN
    N = N + 1;
    INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, PARENT_ID, VAL, LINK_ID)
      VALUES (:SCHOOL, :N, 0, 0, :C, :CLASS_PARENT, (SELECT VAL FROM VALS WHERE OBJ_ID = :C AND PARAM_ID = 48), :CLASS_LINK);
  END

  /* Their pupils, class by class, by surname. */
  N = 0;
  FOR SELECT K.OBJ_ID, K.PARENT_ID, K.LINK_ID FROM LINKS K
        JOIN OBJECTS Q ON Q.OBJ_ID = K.OBJ_ID AND Q.TYPE_ID = 10
        JOIN LINKS L ON L.OBJ_ID = K.PARENT_ID AND L.DATE_DEL IS NULL
        JOIN OBJECTS O ON O.OBJ_ID = K.PARENT_ID AND O.TYPE_ID = 8
        JOIN VALS CV ON CV.OBJ_ID = K.PARENT_ID AND CV.PARAM_ID = 48 AND CV.IS_DEL = 0
        LEFT JOIN VALS S ON S.OBJ_ID = K.OBJ_ID AND S.PARAM_ID = 55
      WHERE K.DATE_DEL IS NULL
      ORDER BY CV.VAL, S.VAL
      INTO :P, :C, :P_LINK
  DO
  BEGIN
    N = N + 1;
    D = NULL;
    SELECT VAL FROM VALD WHERE OBJ_ID = :P AND PARAM_ID = 89 AND IS_DEL = 0 INTO :D;
    INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, PARENT_ID, VAL, LINK_ID)
      VALUES (:SCHOOL, :N, 1, 1, :P, :C, (SELECT VAL FROM VALS WHERE OBJ_ID = :P AND PARAM_ID = 55), :P_LINK);
    INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, PARENT_ID, VAL, LINK_ID)
      VALUES (:SCHOOL, :N, 2, 1, :P, :C, (SELECT VAL FROM VALS WHERE OBJ_ID = :P AND PARAM_ID = 56), :P_LINK);
    INSERT INTO FX_SEARCH_APPLY (KEY_OBJ_ID, SEQ, COL_NUM, SEARCH_ORDER, OBJ_ID, PARENT_ID, VAL, LINK_ID)
      VALUES (:SCHOOL, :N, 3, 1, :P, :C,
              IIF(:D IS NULL, NULL, LPAD(EXTRACT(DAY FROM :D), 2, '0') || '.' || LPAD(EXTRACT(MONTH FROM :D), 2, '0')
                                    || '.' || EXTRACT(YEAR FROM :D)),
              :P_LINK);
  END

  INSERT INTO FX_SEARCH_COLUMNS (KEY_OBJ_ID, SEQ, BAND_NUM, TYPE_CAPTION, PARAM_CAPTION, PARAM_TYPE, EDIT_TYPE,
                                 SEARCH_ORDER, SEARCH_VIEW, MAX_ROW_COUNT, PARAM_ID)
    VALUES (:SCHOOL, 0, 1, 'Класс', 'Класс', 8, 0, 0, 'list', :N, 48);
  INSERT INTO FX_SEARCH_COLUMNS (KEY_OBJ_ID, SEQ, BAND_NUM, TYPE_CAPTION, PARAM_CAPTION, PARAM_TYPE, EDIT_TYPE,
                                 SEARCH_ORDER, SEARCH_VIEW, MAX_ROW_COUNT, PARAM_ID)
    VALUES (:SCHOOL, 1, 2, 'Ученик', 'Фамилия', 8, 1, 1, 'list', :N, 55);
  INSERT INTO FX_SEARCH_COLUMNS (KEY_OBJ_ID, SEQ, BAND_NUM, TYPE_CAPTION, PARAM_CAPTION, PARAM_TYPE, EDIT_TYPE,
                                 SEARCH_ORDER, SEARCH_VIEW, MAX_ROW_COUNT, PARAM_ID)
    VALUES (:SCHOOL, 2, 2, 'Ученик', 'Имя', 8, 1, 1, 'list', :N, 56);
  INSERT INTO FX_SEARCH_COLUMNS (KEY_OBJ_ID, SEQ, BAND_NUM, TYPE_CAPTION, PARAM_CAPTION, PARAM_TYPE, EDIT_TYPE,
                                 SEARCH_ORDER, SEARCH_VIEW, MAX_ROW_COUNT, PARAM_ID)
    VALUES (:SCHOOL, 3, 2, 'Ученик', 'Дата рождения', 4, 1, 1, 'list', :N, 89);
END^

/* A verifier's row about a demo object named by a text parameter. */
CREATE PROCEDURE DEMO_VERIFY_ROW (A_PROC VARCHAR(63), A_TASK VARCHAR(255), A_PARAM VARCHAR(255),
                                  A_ERROR VARCHAR(1000), A_PARAM_ID BIGINT, A_NAME VARCHAR(255))
AS
DECLARE O BIGINT = 0;
DECLARE L BIGINT;
BEGIN
  IF (A_NAME IS NOT NULL) THEN
  BEGIN
    EXECUTE PROCEDURE DEMO_FIND(:A_PARAM_ID, :A_NAME) RETURNING_VALUES :O;
    SELECT FIRST 1 LINK_ID FROM LINKS WHERE OBJ_ID = :O AND DATE_DEL IS NULL INTO :L;
  END
  INSERT INTO FX_VERIFY (PROC, KEY_OBJ_ID, NAME_TASK, PARAMS_NAME, ERROR, OBJECT_ID, LINK_ID)
    VALUES (:A_PROC, 4294967301, :A_TASK, :A_PARAM, :A_ERROR, :O, :L);
END^

SET TERM ; ^

EXECUTE PROCEDURE DEMO_VERIFY_ROW('VERIFY_PUPIL', 'Личные дела обучающихся', 'Документ, удостоверяющий личность',
  'Не указан документ, удостоверяющий личность', 55, 'Морозов');
EXECUTE PROCEDURE DEMO_VERIFY_ROW('VERIFY_PUPIL', 'Личные дела обучающихся', 'Отчество',
  'Не указано отчество', 55, 'Лебедева');
EXECUTE PROCEDURE DEMO_VERIFY_ROW('VERIFY_PUPIL', 'Образовательное учреждение', 'Количество обучающихся',
  'Не совпадает с числом личных дел', 55, NULL);
EXECUTE PROCEDURE DEMO_VERIFY_ROW('VERIFY_CLASS', 'Учебные коллективы', 'Классный руководитель',
  'Не назначен классный руководитель', 48, '9В');
COMMIT;

/* The verifier buttons on the school's bar. */
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор предметов', 1, NULL, 'VERIFY_SUBJECT');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор зданий', 1, NULL, 'VERIFY_BUILDING');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор должностей', 1, NULL, 'VERIFY_POST');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор документов', 1, NULL, 'VERIFY_DOCS');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор классов', 1, NULL, 'VERIFY_CLASS');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор обучающихся', 1, NULL, 'VERIFY_PUPIL');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор сотрудников', 1, NULL, 'VERIFY_WORKERS');
COMMIT;
