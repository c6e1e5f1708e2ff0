/* The movement journal and the search by surname on the demo school.

   The journal's stand-in reads canned admissions: every pupil of the demo
   was admitted to the school on 1 September 2025 into his class, the first
   classes from pre-school, the others from another school. The searches'
   stand-ins read canned people: the pupils with their classes and the
   employees of the staff, each with the object model's OBJ_ID and LINK_ID,
   so that a found person opens in the tree. The three buttons go on the
   school's bar (made here when the school has none yet). */

SET TERM ^ ;

EXECUTE BLOCK
AS
DECLARE SCHOOL BIGINT = 4294967301;
DECLARE SCHOOL_NAME VARCHAR(255);
DECLARE P BIGINT;
DECLARE P_LINK BIGINT;
DECLARE C BIGINT;
DECLARE CLASS_NAME VARCHAR(255);
DECLARE CLASS_KIND BIGINT;
DECLARE CLASS_KIND_NAME VARCHAR(255);
DECLARE F VARCHAR(255);
DECLARE I VARCHAR(255);
DECLARE O VARCHAR(255);
DECLARE SEX VARCHAR(255);
DECLARE D DATE;
DECLARE N INTEGER = 0;
DECLARE FIRST_CLASS SMALLINT;
BEGIN
  SELECT VAL FROM VALS WHERE OBJ_ID = :SCHOOL AND PARAM_ID = 2 AND IS_DEL = 0 INTO :SCHOOL_NAME;

  /* The pupils, class by class, by surname. */
  FOR SELECT K.OBJ_ID, K.LINK_ID, K.PARENT_ID, CV.VAL, S.VAL FROM LINKS K
        JOIN OBJECTS Q ON Q.OBJ_ID = K.OBJ_ID AND Q.TYPE_ID = 10
        JOIN OBJECTS CO ON CO.OBJ_ID = K.PARENT_ID AND CO.TYPE_ID = 8
        JOIN VALS CV ON CV.OBJ_ID = K.PARENT_ID AND CV.PARAM_ID = 48 AND CV.IS_DEL = 0
        LEFT JOIN VALS S ON S.OBJ_ID = K.OBJ_ID AND S.PARAM_ID = 55 AND S.IS_DEL = 0
      WHERE K.DATE_DEL IS NULL
      ORDER BY CV.VAL, S.VAL
      INTO :P, :P_LINK, :C, :CLASS_NAME, :F
  DO
  BEGIN
    N = N + 1;
    I = NULL;
    O = NULL;
    D = NULL;
    SEX = NULL;
    CLASS_KIND = NULL;
    CLASS_KIND_NAME = NULL;
    SELECT VAL FROM VALS WHERE OBJ_ID = :P AND PARAM_ID = 56 AND IS_DEL = 0 INTO :I;
    SELECT VAL FROM VALS WHERE OBJ_ID = :P AND PARAM_ID = 57 AND IS_DEL = 0 INTO :O;
    SELECT VAL FROM VALD WHERE OBJ_ID = :P AND PARAM_ID = 89 AND IS_DEL = 0 INTO :D;
    SELECT VAL FROM FX_VALUE(:P, 88, 0, 0) INTO :SEX;
    SELECT LISTVAL_ID, VAL FROM FX_VALUE(:C, 49, 0, 0) INTO :CLASS_KIND, :CLASS_KIND_NAME;
    FIRST_CLASS = IIF(CLASS_NAME STARTING WITH '1', 1, 0);

    INSERT INTO FX_MOVEMENT_JOURNAL (ID, KEY_OBJ_ID, DATE_IN, IN_OU, IN_CLASS, TYPE_CLASS, PUPIL, SEX, NUM_ORDER,
                                     DATE_ORDER, IN_IS, IN_OU_VID, IN_OU_SHORT, IN_OU_LEGAL, IN_OU_DISTRICT)
      VALUES (:N, :SCHOOL, DATE '2025-09-01', :SCHOOL_NAME, :CLASS_NAME, :CLASS_KIND_NAME,
              TRIM(:F || ' ' || COALESCE(:I, '') || ' ' || COALESCE(:O, '')), :SEX, '112-у', DATE '2025-08-29',
              IIF(:FIRST_CLASS = 1, 'Из дошкольного образования', 'Из другого ОУ'),
              IIF(:FIRST_CLASS = 1, NULL, 'Общеобразовательная школа'),
              IIF(:FIRST_CLASS = 1, NULL, 'МБОУ СОШ № 7'),
              IIF(:FIRST_CLASS = 1, NULL, 'Муниципальное бюджетное учреждение'),
              IIF(:FIRST_CLASS = 1, NULL, 'Центральный район'));

    INSERT INTO FX_BY_NAME (ID, KIND, SCHOLAR_ID, OU_CAPTION, CLASS_CAPTION, F, I, O, CLASS_ID, LINK_ID,
                            CLASS_TYPE_ID, D)
      VALUES (:N, 1, :P, :SCHOOL_NAME, :CLASS_NAME, :F, :I, :O, :C, :P_LINK, :CLASS_KIND, :D);
  END

  /* The employees of the staff by surname. */
  FOR SELECT K.OBJ_ID, K.LINK_ID, S.VAL FROM LINKS K
        JOIN OBJECTS Q ON Q.OBJ_ID = K.OBJ_ID AND Q.TYPE_ID = 14
        LEFT JOIN VALS S ON S.OBJ_ID = K.OBJ_ID AND S.PARAM_ID = 59 AND S.IS_DEL = 0
      WHERE K.DATE_DEL IS NULL AND K.PARENT_ID = 4294967309
      ORDER BY S.VAL
      INTO :P, :P_LINK, :F
  DO
  BEGIN
    N = N + 1;
    I = NULL;
    O = NULL;
    SELECT VAL FROM VALS WHERE OBJ_ID = :P AND PARAM_ID = 60 AND IS_DEL = 0 INTO :I;
    SELECT VAL FROM VALS WHERE OBJ_ID = :P AND PARAM_ID = 61 AND IS_DEL = 0 INTO :O;
    INSERT INTO FX_BY_NAME (ID, KIND, SCHOLAR_ID, OU_CAPTION, CLASS_CAPTION, F, I, O, CLASS_ID, LINK_ID,
                            CLASS_TYPE_ID, D)
      VALUES (:N, 2, :P, :SCHOOL_NAME, NULL, :F, :I, :O, NULL, :P_LINK, NULL, NULL);
  END
END^

SET TERM ; ^
COMMIT;

/* The buttons on the school's bar. */
EXECUTE PROCEDURE DEMO_BUTTON(2, 3740, 'Поиск ученика по фамилии', 1, NULL, 'PUPIL_BY_NAME');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3740, 'Поиск сотрудника по фамилии', 2, NULL, 'WORKER_BY_NAME');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3740, 'Движение учащихся', 1, NULL, 'MOVEMENT_JOURNAL');
COMMIT;
